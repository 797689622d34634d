// Package money holds amounts of money in cents.
package money

import "fmt"

// Cents is an amount in euro cents.
type Cents int

// String formats the amount in euros.
func (c Cents) String() string {
	return fmt.Sprintf("%d.%02d EUR", int(c)/100, int(c)%100)
}
