// Records the sales of the till and reports each one to the payment provider.
const fs = require("fs");
const axios = require("axios");
const { Pool } = require("pg");

const pool = new Pool({ connectionString: process.env.DATABASE_URL });

async function sell(sku, amount) {
  await pool.query("INSERT INTO sales (sku, amount) VALUES ($1, $2)", [sku, amount]);
  await axios.post("https://api.paylib.fr/v1/sales", { sku, amount });
}

function dailyTotal(day) {
  return pool.query("SELECT sum(amount) FROM sales WHERE day = '" + day + "'");
}

function tariff() {
  return JSON.parse(fs.readFileSync("tariff.json", "utf8"));
}

module.exports = { sell, dailyTotal, tariff };
