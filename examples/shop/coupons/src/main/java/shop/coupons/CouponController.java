package shop.coupons;

import org.springframework.web.bind.annotation.GetMapping;
import org.springframework.web.bind.annotation.PathVariable;
import org.springframework.web.bind.annotation.RestController;

@RestController
public class CouponController {
    private final LoyaltyClient loyalty;

    public CouponController(LoyaltyClient loyalty) {
        this.loyalty = loyalty;
    }

    // One coupon for every hundred points.
    @GetMapping("/coupons/{customer}")
    public int coupons(@PathVariable String customer) {
        return loyalty.points(customer) / 100;
    }
}
