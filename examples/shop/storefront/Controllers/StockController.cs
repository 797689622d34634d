using System.Web.Http;

namespace Shop.Storefront.Controllers
{
    // The stock left of each product, for the shop floor's screens.
    public class StockController : ApiController
    {
        public int Get(string id)
        {
            return 3;
        }

        [HttpPut]
        public void Recount(string id, [FromBody] int quantity)
        {
        }
    }
}
