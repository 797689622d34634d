package shop.loyalty;

import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

import org.springframework.validation.annotation.Validated;
import org.springframework.web.bind.annotation.PathVariable;
import org.springframework.web.bind.annotation.RequestMapping;
import org.springframework.web.bind.annotation.RequestMethod;
import org.springframework.web.bind.annotation.RestController;

// Customers who joined the loyalty programme; only members earn points.
@RequestMapping("/members")
@RestController
@Validated
public class MemberController {
    private final Set<String> members = ConcurrentHashMap.newKeySet();

    @RequestMapping(method = RequestMethod.GET, value = "/{customer}")
    public boolean isMember(@PathVariable String customer) {
        return members.contains(customer);
    }

    @RequestMapping(value = "/{customer}", method = { RequestMethod.PUT, RequestMethod.PATCH })
    public void join(@PathVariable String customer) {
        members.add(customer);
    }

    @RequestMapping(value = "/{customer}", method = RequestMethod.DELETE)
    public void leave(@PathVariable String customer) {
        members.remove(customer);
    }
}
