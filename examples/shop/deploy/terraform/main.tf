terraform {
  required_providers {
    aws = {
      source = "hashicorp/aws"
    }
  }
}

variable "environment" {
  type    = string
  default = "prod"
}

# Invoices that billing renders are kept here.
resource "aws_s3_bucket" "invoices" {
  bucket = "shop-invoices"
  tags = { Environment = var.environment }
}

# Paid orders wait here for the worker.
resource "aws_sqs_queue" "orders" {
  name                       = "shop-orders"
  visibility_timeout_seconds = 60
}
