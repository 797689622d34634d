import { defineConfig } from "vite";

// In development the front end calls relative paths; the order routes under /api are served by
// the gateway, which listens on port 4000.
export default defineConfig({
  server: {
    port: 3000,
    proxy: {
      "/api": { target: "http://localhost:4000", changeOrigin: true },
    },
  },
});
