package orders

import (
	"context"
	"os"

	amqp "github.com/rabbitmq/amqp091-go"
)

// openEvents opens the RabbitMQ channel on which new orders are announced.
func openEvents() (*amqp.Channel, error) {
	conn, err := amqp.Dial(os.Getenv("RABBITMQ_URL"))
	if err != nil {
		return nil, err
	}
	return conn.Channel()
}

// announce tells the worker that an order was placed, on the queue it consumes.
func announce(ctx context.Context, ch *amqp.Channel, id string) error {
	msg := amqp.Publishing{ContentType: "text/plain", Body: []byte(id)}
	return ch.PublishWithContext(ctx, "", "orders.created", false, false, msg)
}
