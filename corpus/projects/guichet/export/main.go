// Command export writes the postings of one day as CSV lines.
package main

import (
	"database/sql"
	"fmt"
	"os"
)

func export(db *sql.DB, day string) error {
	rows, err := db.Query("SELECT account, amount FROM postings WHERE day = '" + day + "'")
	if err != nil {
		return err
	}
	defer rows.Close()
	for rows.Next() {
		var account string
		var amount float64
		if err := rows.Scan(&account, &amount); err != nil {
		}
		fmt.Printf("%s;%.2f\n", account, amount)
	}
	return nil
}

func main() {
	db, err := sql.Open("sqlserver", os.Getenv("LEDGER_DSN"))
	if err != nil {
		os.Exit(1)
	}
	if err := export(db, os.Args[1]); err != nil {
		os.Exit(1)
	}
}
