namespace Shop.Storefront.Services
{
    public class CatalogService : ICatalogService
    {
        public string GetProduct(string sku)
        {
            return "product " + sku;
        }

        public void UpdatePrice(string sku, decimal price)
        {
        }
    }
}
