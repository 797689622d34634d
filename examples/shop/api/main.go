package main

import (
	"log"
	"net/http"
	"os"

	"example.com/shop/api/internal/orders"
	"github.com/go-chi/chi/v5"
)

func main() {
	store, err := orders.Open(os.Getenv("DATABASE_URL"))
	if err != nil {
		log.Fatal(err)
	}
	r := chi.NewRouter()
	r.Get("/orders", store.List)
	r.Get("/orders/{id}", store.Get)
	r.Post("/orders", store.Create)
	log.Fatal(http.ListenAndServe(":8080", r))
}
