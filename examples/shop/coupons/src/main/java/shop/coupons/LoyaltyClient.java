package shop.coupons;

import org.springframework.cloud.openfeign.FeignClient;
import org.springframework.web.bind.annotation.PathVariable;
import org.springframework.web.bind.annotation.RequestMapping;
import org.springframework.web.bind.annotation.RequestMethod;

// The loyalty service, reached by its name through the service registry.
@FeignClient(name = "loyalty")
public interface LoyaltyClient {
    @RequestMapping(method = RequestMethod.GET, value = "/points/{customer}")
    int points(@PathVariable("customer") String customer);
}
