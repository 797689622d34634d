import { defineConfig } from 'vite';

// Six files come out: index.html and, under assets/, the entry script, the application, its
// style sheet, the translation module and the layout worker, each named after its role and a
// hash of its content. Relative addresses let the same files work from any folder.
export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        manualChunks(id: string) {
          if (id.endsWith('/src/i18n.ts') || id.endsWith('/src/en.ts')) return 'i18n';
          return undefined;
        },
      },
    },
  },
  test: {
    include: ['test/**/*.test.ts'],
  },
} as never);
