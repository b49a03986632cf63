package services

import (
	"context"

	"app/internal/dal"
)

// Total sums the totals of a user's orders.
func Total(ctx context.Context, userID uint) (int64, error) {
	var sum int64
	err := dal.DB.WithContext(ctx).Table("orders").Select("SUM(total)").Where("user_id = ?", userID).Scan(&sum).Error
	return sum, err
}
