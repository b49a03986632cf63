package models

type (
	// Order is one purchase.
	Order struct {
		ID     uint
		UserID uint
		Total  int64
	}

	// OrderStatus is not a model: it is no struct type.
	OrderStatus string
)

func (o Order) IsEmpty() bool { return o.Total == 0 }
