// Qt WebEngine's DevTools endpoint refuses a few browser-wide methods that Playwright sends when it
// attaches (download behaviour: "Browser context management is not supported"). This relay sits
// between them and answers those methods itself; everything else passes through unchanged.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "web", "package.json"));

function loadWs() {
  try {
    const bundle = require("playwright-core/lib/utilsBundle");
    if (bundle.ws && bundle.wsServer) return { WebSocket: bundle.ws, WebSocketServer: bundle.wsServer };
  } catch {
    // fall through to the plain package
  }
  const ws = require("ws");
  return { WebSocket: ws.WebSocket ?? ws, WebSocketServer: ws.WebSocketServer ?? ws.Server };
}

const { WebSocket, WebSocketServer } = loadWs();
/** The WebSocket client the relay uses, for scripts that speak to one page's own DevTools socket. */
export { WebSocket };

const ANSWERED_HERE = new Set(["Browser.setDownloadBehavior"]);

/** Starts the relay for the DevTools endpoint at http://<debugAddress>; resolves with its ws URL and close(). */
export async function startCdpProxy(debugAddress) {
  const response = await fetch(`http://${debugAddress}/json/version`);
  const { webSocketDebuggerUrl } = await response.json();
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  await new Promise((resolve) => server.once("listening", resolve));
  const sockets = new Set();

  server.on("connection", (client) => {
    const upstream = new WebSocket(webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
    sockets.add(client);
    sockets.add(upstream);
    const waiting = [];
    upstream.on("open", () => waiting.splice(0).forEach((message) => upstream.send(message)));
    upstream.on("message", (data) => client.readyState === 1 && client.send(data.toString()));
    upstream.on("close", () => client.close());
    upstream.on("error", () => client.close());
    client.on("close", () => upstream.close());
    client.on("message", (data) => {
      const text = data.toString();
      const message = JSON.parse(text);
      if (ANSWERED_HERE.has(message.method)) {
        const answer = { id: message.id, result: {} };
        if (message.sessionId) answer.sessionId = message.sessionId;
        client.send(JSON.stringify(answer));
        return;
      }
      if (upstream.readyState === 1) upstream.send(text);
      else waiting.push(text);
    });
  });

  const { port } = server.address();
  return {
    wsEndpoint: `ws://127.0.0.1:${port}${new URL(webSocketDebuggerUrl).pathname}`,
    close() {
      for (const socket of sockets) socket.terminate?.();
      server.close();
    },
  };
}
