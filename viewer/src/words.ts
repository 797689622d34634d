// The words that explain the map: kinds of elements, verbs of links, kinds of resources,
// confidences and the rules that produced each link.
import { num, t, tp } from './i18n';

const KINDS: Record<string, string> = {
  endpoint: 'Interface exposée',
  family: "Famille d'unités",
  unit: 'Unité',
  resource: 'Ressource',
  topic: 'Message',
  package: 'Paquet externe',
  repo: 'Repo',
  file: 'Fichier',
};

/// The label of a kind of element in the panel's head.
export function kindLabel(type: string): string {
  return KINDS[type] ? t(KINDS[type]) : type;
}

const VERBS: Record<string, string> = {
  depends_on: 'dépend de',
  calls: 'appelle',
  uses: 'utilise',
  publishes: 'publie',
  consumes: 'consomme',
  calls_async: 'message vers',
  imports: 'importe',
  exposes: 'expose',
  deploys: 'construit ou déploie',
};

/// The verb of a link type.
export function verb(type: string): string {
  return VERBS[type] ? t(VERBS[type]) : type;
}

const LINK_COUNTS: Record<string, string> = {
  depends_on: '{0} dépendance déclarée|{0} dépendances déclarées',
  calls: '{0} appel|{0} appels',
  uses: '{0} usage de ressource|{0} usages de ressources',
  publishes: '{0} message publié|{0} messages publiés',
  consumes: '{0} message consommé|{0} messages consommés',
  calls_async: '{0} lien asynchrone|{0} liens asynchrones',
  imports: '{0} import de code|{0} imports de code',
  exposes: '{0} interface exposée|{0} interfaces exposées',
  deploys: '{0} lien de déploiement|{0} liens de déploiement',
};

/// A count of links of one type, in words ("3 appels"); an unknown type keeps its name.
export function linkCount(type: string, n: number): string {
  return LINK_COUNTS[type] ? tp(LINK_COUNTS[type], n) : `${num(n)} ${type}`;
}

const RESOURCE_KINDS: Record<string, string> = {
  database: 'base de données',
  cache: 'cache',
  broker: 'courtier de messages',
  gateway: 'passerelle',
  storage: 'stockage',
  search: 'recherche',
  identity: 'identité',
  ai: 'IA',
  service: 'service tiers',
  filesystem: 'fichiers',
  email: 'e-mail',
  'external-api': 'API externe',
};

/// The label of a resource kind; an unknown kind is shown as it is.
export function resourceKind(kind: string): string {
  return RESOURCE_KINDS[kind] ? t(RESOURCE_KINDS[kind]) : kind;
}

const CONFIDENCES: Record<string, string> = {
  haute: 'confiance haute',
  moyenne: 'confiance moyenne',
  basse: 'confiance basse',
};

export function confidenceLabel(c: string | undefined): string {
  return c && CONFIDENCES[c] ? t(CONFIDENCES[c]) : c ?? '';
}

const RULES: Record<string, string> = {
  'docker.dockerfile@1': "Dockerfile posé dans le dossier de l'unité, ou projet .NET lancé par son ENTRYPOINT",
  'compose.build@1': "contexte de construction docker-compose égal au dossier de l'unité",
  'skaffold.artifact@1': "contexte d'un artefact Skaffold égal au dossier de l'unité",
  'helm.image@1': "image d'un gabarit Helm, valeurs du chart remplacées",
  'terraform.resource@1': 'ressource déclarée dans Terraform, nom écrit en clair',
  'terraform.image@1': 'image lancée par une ressource Terraform',
  'ci.path@1': "chemin de l'unité écrit dans une commande, une entrée ou un filtre de la pipeline",
  'flow.unit-database@1': "seule base de données que l'unité utilise d'après son déploiement",
  'flow.topic-pairing@1': "même destination nommée publiée d'un côté, consommée de l'autre",
  'manifest.package-name@1': 'nom de paquet publié par une autre unité',
  'dotnet.assembly-reference@1': "référence d'assemblage (.NET Framework) vers le nom d'assemblage d'une autre unité",
  'k8s.env-host@1': "variable d'environnement Kubernetes vers un Service",
  'compose.env-host@1': "variable d'environnement docker-compose vers un service",
  'aspire.with-reference@1': "WithReference dans l'hôte .NET Aspire",
  'dotnet.integration-event@1': "événement d'intégration .NET",
  'topic.pairing@1': "même message publié d'un côté, consommé de l'autre",
  'ts.paths@1': 'alias compilerOptions.paths du tsconfig',
  'python.module-path@1': "module Python trouvé sous les racines de l'unité",
  'npm.workspace-exports@1': "paquet de l'espace de travail, résolu par son package.json",
  'aspnet.map-group@1': 'préfixe MapGroup suivi de variable en variable (ASP.NET)',
  'aspnet.controller-route@1': 'route du contrôleur [Route] + action [HttpGet…] (ASP.NET)',
  'grpc.service-implementation@1': 'service gRPC implémenté ici, méthodes lues dans le .proto',
  'spring.request-mapping@1': 'préfixe @RequestMapping de la classe (Spring)',
  'django.urlconf-include@1': 'préfixes include() suivis depuis ROOT_URLCONF (Django)',
  'spring.service-discovery@1': 'nom de service Spring Cloud (spring.application.name) cité dans une URL',
  'java.package-type@1': 'type Java trouvé par son paquet et son nom de fichier',
  'http.route-match@1': 'URL du client évaluée dans le code, comparée aux routes servies',
  'spring.gateway-route@1': 'URL du client passée par une route de la passerelle (Path, StripPrefix), puis comparée aux routes du service',
  'spring.feign-client@1': "méthode d'un client @FeignClient, comparée aux routes du service que le client nomme",
  'aspnet.mvc-conventional-route@1': "action d'un contrôleur MVC 5 placée dans les gabarits MapRoute du projet",
  'aspnet.webapi-conventional-route@1': 'action Web API 2 placée dans les gabarits MapHttpRoute, verbe par attribut ou préfixe du nom',
  'wcf.service-contract@1': 'opération [OperationContract] du contrat implémenté par le service hébergé (.svc ou ServiceHost)',
  'asmx.web-method@1': 'méthode [WebMethod] de la classe désignée par le fichier .asmx',
  'webforms.page@1': 'page .aspx (et son URL sans extension avec FriendlyUrls, ou MapPageRoute)',
  'wcf.client-proxy@1': 'appel sur le proxy WCF ou son contrat, adresse lue dans la configuration du projet',
  'dotnet.connection-string@1': "chaîne de connexion du .config : serveur et base (jamais d'identifiants)",
  'dotnet.config-endpoint@1': "adresse du .config qui vise l'hôte et le port d'un projet de la cible",
  'grpc.client-stub@1': 'client gRPC construit pour ce service, méthode lue dans le .proto',
  'csharp.name-lookup@1': 'type C# trouvé par la recherche de noms (using, espace de noms, projets référencés)',
  'cloudflare.wrangler-binding@1': 'base ou bucket déclaré dans la configuration Wrangler',
  'go.module-path@1': 'chemin du module Go',
  'java.same-package@1': 'type du même paquet Java',
  'java.on-demand-import@1': 'import Java en `*`',
  'sveltekit.lib-alias@1': 'alias $lib de SvelteKit',
  'webpack.alias@1': 'alias resolve.alias de la configuration webpack',
  'csharp.mediatr-dispatch@1': 'type de message MediatR relié à chacun de ses gestionnaires',
  'dev-server.proxy@1': "chemin relayé par le proxy du serveur de développement vers le port où écoute l'unité",
  'express.mount@1': "route d'un routeur, préfixée par le chemin où il est monté (app.use)",
  'js.pathname-regex@1': 'chemin de la requête comparé à une expression régulière dans le gestionnaire',
  'cloudflare.wrangler-assets@1': "dossier assets de la configuration Wrangler, qui contient le index.html de l'unité",
  'flow.library-database@1': 'seule base de données des unités qui utilisent la bibliothèque, dont elle a le pilote',
  'code.unreferenced@1': "fichier que rien ne cite : ni import, ni configuration, ni point d'entrée",
  'code.unimported-package@1': "paquet déclaré qu'aucun fichier de l'unité n'importe",
};

const FLOW_KINDS: Record<string, string> = {
  file: 'accès fichier',
  http: 'appel HTTP',
  sql: 'requête SQL',
  orm: 'accès ORM',
  nosql: 'accès NoSQL',
  broker: 'messagerie',
  email: "envoi d'e-mail",
  storage: 'stockage objet',
};

/// The explanation of a rule id, or undefined when it has none.
export function ruleExplanation(rule: string | undefined): string | undefined {
  if (!rule) return undefined;
  if (RULES[rule]) return t(RULES[rule]);
  const m = /^[^.@]+\.([^.@]+)@[^@]+$/.exec(rule);
  if (m && FLOW_KINDS[m[1]]) return t('{0} repéré dans le code', t(FLOW_KINDS[m[1]]));
  return undefined;
}

/// The line under a link that says how it was found: "read as is" without a rule, else the
/// rule's explanation and the confidence.
export function ruleLine(rule: string | undefined, confidence: string | undefined): string {
  if (!rule) return t('lu tel quel dans le fichier');
  const why = ruleExplanation(rule);
  const conf = confidenceLabel(confidence);
  return why ? (conf ? `${why} · ${conf}` : why) : conf;
}
