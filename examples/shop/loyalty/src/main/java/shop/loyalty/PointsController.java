package shop.loyalty;

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

import org.springframework.web.bind.annotation.GetMapping;
import org.springframework.web.bind.annotation.PathVariable;
import org.springframework.web.bind.annotation.RequestMapping;
import org.springframework.web.bind.annotation.RestController;

@RestController
@RequestMapping("/points")
public class PointsController {
    private final Map<String, Integer> points = new ConcurrentHashMap<>();

    @GetMapping("/{customer}")
    public int points(@PathVariable String customer) {
        return points.getOrDefault(customer, 0);
    }
}
