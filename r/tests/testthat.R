library(testthat)
library(lumashuf)

test_check("lumashuf")
