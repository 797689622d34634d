// The screens reached by hash routes besides the map: each module registers its page.
import './home';
import './impact';
import './paths';
import './problems';
import './changes';
