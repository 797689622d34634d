using System;
using Shop.Backoffice.CatalogReference;

namespace Shop.Backoffice
{
    // Reprices a product from the command line through the storefront's catalog service.
    internal static class Program
    {
        private static void Main(string[] args)
        {
            var catalog = new CatalogServiceClient();
            Console.WriteLine(catalog.GetProduct(args[0]));
            catalog.UpdatePrice(args[0], decimal.Parse(args[1]));
            catalog.Close();
        }
    }
}
