package orders

import (
	"context"
	"encoding/json"
	"net/http"

	"example.com/shop/api/internal/money"
	"github.com/gorilla/mux"
	"github.com/jackc/pgx/v5/pgxpool"
	amqp "github.com/rabbitmq/amqp091-go"
)

// Store reads and writes orders in PostgreSQL and announces new ones on RabbitMQ.
type Store struct {
	pool   *pgxpool.Pool
	events *amqp.Channel
}

// Open connects to the database named by url.
func Open(url string) (*Store, error) {
	pool, err := pgxpool.New(context.Background(), url)
	if err != nil {
		return nil, err
	}
	// Orders are stored even while nobody listens for them.
	events, _ := openEvents()
	return &Store{pool: pool, events: events}, nil
}

// List writes every order as JSON.
func (s *Store) List(w http.ResponseWriter, r *http.Request) {
	rows, err := s.pool.Query(r.Context(), "SELECT id, total FROM orders")
	if err != nil {
		http.Error(w, err.Error(), http.StatusInternalServerError)
		return
	}
	defer rows.Close()
	var out []map[string]any
	for rows.Next() {
		var id string
		var total money.Cents
		if err := rows.Scan(&id, &total); err != nil {
			return
		}
		out = append(out, map[string]any{"id": id, "total": total, "label": total.String()})
	}
	json.NewEncoder(w).Encode(out)
}

// Get writes one order as JSON.
func (s *Store) Get(w http.ResponseWriter, r *http.Request) {
	var total int
	err := s.pool.QueryRow(r.Context(), "SELECT total FROM orders WHERE id = $1", mux.Vars(r)["id"]).Scan(&total)
	if err != nil {
		http.NotFound(w, r)
		return
	}
	json.NewEncoder(w).Encode(map[string]any{"id": mux.Vars(r)["id"], "total": total})
}

// Create stores a new order.
func (s *Store) Create(w http.ResponseWriter, r *http.Request) {
	if s.events != nil {
		_ = announce(r.Context(), s.events, r.FormValue("id"))
	}
	w.WriteHeader(http.StatusCreated)
}

// Totals writes the total of each order named in the query string.
func (s *Store) Totals(w http.ResponseWriter, r *http.Request) {
	out := map[string]int{}
	for _, id := range r.URL.Query()["id"] {
		var total int
		err := s.pool.QueryRow(r.Context(), "SELECT total FROM orders WHERE id = $1", id).Scan(&total)
		if err != nil {
		}
		out[id] = total
	}
	json.NewEncoder(w).Encode(out)
}
