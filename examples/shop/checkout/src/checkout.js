// Takes the payment of an order, records it, and queues the receipt for the mailer.
const axios = require("axios");
const { Pool } = require("pg");
const { Queue } = require("bullmq");

const pool = new Pool({ connectionString: process.env.DATABASE_URL });
const receipts = new Queue("receipts");

async function checkout(orderId, amount) {
  const charge = await axios.post("https://api.stripe.com/v1/charges", { amount, currency: "eur" });
  await pool.query("UPDATE orders SET paid_at = now(), charge_id = $2 WHERE id = $1", [orderId, charge.data.id]);
  await receipts.add("receipt", { orderId, amount });
}

module.exports = { checkout };
