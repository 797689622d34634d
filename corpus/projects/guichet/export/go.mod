module example.org/guichet/export

go 1.22
