package main

import (
	"log"
	"net/http"
	"os"

	"example.com/shop/api/internal/orders"
	"github.com/gorilla/mux"
)

func main() {
	store, err := orders.Open(os.Getenv("DATABASE_URL"))
	if err != nil {
		log.Fatal(err)
	}
	r := mux.NewRouter()
	r.HandleFunc("/orders", store.List).Methods(http.MethodGet)
	r.HandleFunc("/orders/{id}", store.Get).Methods(http.MethodGet)
	r.HandleFunc("/orders", store.Create).Methods(http.MethodPost)
	r.HandleFunc("/healthz", func(w http.ResponseWriter, _ *http.Request) { w.WriteHeader(http.StatusNoContent) })
	log.Fatal(http.ListenAndServe(":8080", r))
}
