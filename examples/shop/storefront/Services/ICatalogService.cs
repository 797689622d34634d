using System.ServiceModel;

namespace Shop.Storefront.Services
{
    [ServiceContract(Namespace = "http://shop.example/catalog")]
    public interface ICatalogService
    {
        [OperationContract]
        string GetProduct(string sku);

        [OperationContract]
        void UpdatePrice(string sku, decimal price);
    }
}
