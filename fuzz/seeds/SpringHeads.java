package shop;

import static org.springframework.web.bind.annotation.RequestMethod.GET;

@RequestMapping(value = "/owners", produces = "application/json")
@RestController
@Timed(value = "petclinic.owner",
       extraTags = {"a", "b"})
public final class OwnerResource {
    @RequestMapping(path = "/{id}", method = { RequestMethod.PUT, RequestMethod.PATCH })
    public void save(@PathVariable("id") String id) {}

    @RequestMapping(value = "/s", method = GET)
    public String s() { return "@GetMapping(\"/no\")"; }
}

@org.springframework.cloud.openfeign.FeignClient(name = "accounts", url = "http://${U}:${P}@ledger:8080", path = "/api")
@RequestMapping("/v1")
public interface AccountClient extends Base<String> {
    @RequestMapping(method = RequestMethod.GET, value = "/accounts/{name}")
    Account get(@PathVariable("name") String name);

    @DeleteMapping(path = {"/x", "/y"}) void x();
}

) @FeignClient interface I {}
@FeignClient(
@FeignClient @FeignClient("b") public interface J {}
public @interface Mapped {}
