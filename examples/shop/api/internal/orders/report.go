package orders

import (
	"context"
	"database/sql"
)

// PaidTotal sums the totals of the paid orders, for the reports that read the database through
// the standard database package.
func PaidTotal(ctx context.Context, db *sql.DB) (int64, error) {
	var total int64
	err := db.QueryRowContext(ctx, "SELECT COALESCE(SUM(total), 0) FROM orders WHERE paid").Scan(&total)
	return total, err
}
