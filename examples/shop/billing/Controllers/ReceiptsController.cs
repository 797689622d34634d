using Microsoft.AspNetCore.Mvc;

namespace Shop.Billing.Controllers;

/// The receipt of an invoice, as the billing screens print it.
[ApiController]
[Route("api/[controller]")]
public class ReceiptsController : ControllerBase
{
    [HttpGet]
    [Route("{invoiceId}")]
    public IActionResult Find(string invoiceId) => Ok(new { invoiceId, total = "0" });
}
