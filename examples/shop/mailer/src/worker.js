// Sends the receipts that checkout queues.
const { Worker } = require("bullmq");
const nodemailer = require("nodemailer");

const transport = nodemailer.createTransport({ host: process.env.SMTP_HOST });

new Worker("receipts", async (job) => {
  await transport.sendMail({
    to: job.data.email,
    subject: `Receipt for order ${job.data.orderId}`,
    text: `Paid: ${job.data.amount} EUR`,
  });
});
