import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { ENGINE_TARGETS, JS_TARGET } from "./engine-targets";

export default defineConfig({
  plugins: [react()],
  base: "/",
  // The pages run in Qt WebEngine 6.4 (Chromium 102): Lightning CSS lowers newer syntax for it (nesting,
  // color-mix of fixed colours, ...), and the script is built for the same engine.
  css: {
    transformer: "lightningcss",
    lightningcss: { targets: ENGINE_TARGETS },
  },
  build: {
    target: JS_TARGET,
    cssTarget: JS_TARGET,
    cssMinify: "lightningcss",
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // One script bundle and one stylesheet, as the embedded asset table expects.
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: {
      output: {
        manualChunks: undefined,
        inlineDynamicImports: true,
        // The stylesheet carries the page's name like the script: /assets/index-<hash>.css.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css")) ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    globals: true,
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "scripts/**/*.test.ts"],
    setupFiles: ["src/test/setup.ts"],
  },
});
