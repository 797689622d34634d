module example.com/shop/api

go 1.22

require (
	github.com/jackc/pgx/v5 v5.5.5
	github.com/gorilla/mux v1.8.1
	github.com/rabbitmq/amqp091-go v1.10.0
)
