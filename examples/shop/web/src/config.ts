// Where the front end finds the server: the gateway serves the API under this prefix.
export const API_BASE = "/api";
