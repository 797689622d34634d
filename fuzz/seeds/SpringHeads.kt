package shop

@RequestMapping("/v1")
@RestController @Validated
open class Api {
    @RequestMapping("/k", method = [RequestMethod.POST])
    fun k() = "k"
}

@FeignClient("statistics-service", path = "/statistics")
internal interface StatisticsClient {
    @GetMapping("/{account}")
    fun points(@PathVariable account: String): List<Point>
}
