package models

import "time"

// User is a customer account.
type User struct {
	ID        uint
	Email     string
	CreatedAt time.Time
}

// Address is where orders are shipped.
type Address struct {
	UserID uint
	Street string
	City   string
}
