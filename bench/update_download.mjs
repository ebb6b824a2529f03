// Driven by bench/update_download.sh: one large update through the real program's update page, measured from
// outside. Memory: VmHWM (peak) and VmRSS of the program's own process. Responsiveness: page round trips
// (Runtime.evaluate through the DevTools endpoint, which the program's main thread relays) every 5 ms while the
// download and install run; the longest one is how long the program's windows could not be served.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, openSync,
  writeSync, closeSync } from "node:fs";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { randomBytes } from "node:crypto";
import { startCdpProxy } from "../e2e/cdp_proxy.mjs";
import { chromium, sleep, until } from "../e2e/support.mjs";

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), "..");
const { values: options } = parseArgs({ options: { program: { type: "string" }, display: { type: "string" },
  "size-mb": { type: "string" } } });
const SIZE = Number(options["size-mb"]) * 1024 * 1024;
const work = mkdtempSync(path.join(os.tmpdir(), "tindrel-bench-update-"));
const stops = [];

const freePort = () => new Promise((resolve) => {
  const server = createServer();
  server.listen(0, "127.0.0.1", () => { const { port } = server.address(); server.close(() => resolve(port)); });
});

// CPU seconds the program's main thread (its first task) has used so far.
function mainThreadSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in clock ticks of 1/100 s
}

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))[1]) / 1024;
  return { peak: field("VmHWM"), now: field("VmRSS") };
}

async function main() {
  const app = path.join(work, "app");
  const site = path.join(work, "site");
  mkdirSync(app);
  mkdirSync(site);
  const copy = path.join(app, "tindrel");
  copyFileSync(options.program, copy);
  chmodSync(copy, 0o755);
  // The update: the program itself padded with random bytes to SIZE (an ELF file runs with bytes after it).
  const artifact = path.join(work, "tindrel-big");
  copyFileSync(options.program, artifact);
  const fd = openSync(artifact, "a");
  for (let left = SIZE - readFileSync(options.program).length; left > 0; left -= 1 << 20) writeSync(fd, randomBytes(Math.min(left, 1 << 20)));
  closeSync(fd);
  execFileSync("minisign", ["-G", "-W", "-p", path.join(work, "key.pub"), "-s", path.join(work, "key.sec")], { stdio: "ignore" });
  execFileSync("minisign", ["-S", "-s", path.join(work, "key.sec"), "-m", artifact, "-x", `${artifact}.minisig`, "-t", "bench"],
    { stdio: "ignore", input: "" });
  execFileSync("bash", [path.join(ROOT, "tests/support/make_test_certificate.sh"), work], { stdio: "ignore" });
  copyFileSync(artifact, path.join(site, "tindrel-9.0.0"));
  const server = spawn("python3", [path.join(ROOT, "tests/support/https_test_server.py"), path.join(work, "cert.pem"),
    path.join(work, "key.pem"), site], { stdio: ["pipe", "pipe", "inherit"] });
  stops.push(() => server.stdin.end());
  const port = await new Promise((resolve) => {
    let text = "";
    server.stdout.on("data", (chunk) => { text += chunk; const m = text.match(/port (\d+)/); if (m) resolve(Number(m[1])); });
  });
  writeFileSync(path.join(site, "latest.json"), JSON.stringify({ version: "9.0.0", platforms: { "linux-x86_64": {
    url: `https://127.0.0.1:${port}/tindrel-9.0.0`, signature: readFileSync(`${artifact}.minisig`).toString("base64") } } }));

  const debugPort = await freePort();
  for (const dir of ["config", "data", "runtime"]) mkdirSync(path.join(work, dir), { mode: 0o700 });
  const program = spawn(copy, [], { detached: true, stdio: "ignore", env: { ...process.env, DISPLAY: options.display,
    XDG_CONFIG_HOME: path.join(work, "config"), XDG_DATA_HOME: path.join(work, "data"), XDG_RUNTIME_DIR: path.join(work, "runtime"),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    TINDREL_TEST_UPDATER_ENDPOINT: `https://127.0.0.1:${port}/latest.json`,
    TINDREL_TEST_UPDATER_PUBKEY: readFileSync(path.join(work, "key.pub")).toString("base64"),
    TINDREL_TEST_UPDATER_CA_FILE: path.join(work, "cert.pem") } });
  stops.push(() => { try { process.kill(-program.pid, "SIGKILL"); } catch { /* gone */ } });

  await until("the DevTools endpoint", async () =>
    (await (await fetch(`http://127.0.0.1:${debugPort}/json/list`)).json()).some((t) => t.url.includes("window=settings")), 30000);
  const proxy = await startCdpProxy(`127.0.0.1:${debugPort}`);
  stops.push(() => proxy.close());
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  const pageOf = (kind) => until(`the ${kind} page`, async () => {
    const page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes(`window=${kind}`));
    return page && (await page.evaluate(() => document.readyState === "complete" && !!window.__TINDREL_IPC__)) ? page : null;
  }, 30000);
  const settings = await pageOf("settings");
  await settings.evaluate(() => window.__TINDREL_IPC__.request("update_open", JSON.stringify({ manual: true })));
  const update = await pageOf("update");
  const confirm = update.locator(".update-window-confirm");
  await until("the offer", async () => (await confirm.textContent()) === "DOWNLOAD & INSTALL", 30000);
  await sleep(3000);
  const before = memoryOf(program.pid);

  let trips = [];
  let probing = true;
  const probe = (async () => {
    while (probing) {
      const started = performance.now();
      await settings.evaluate(() => 1);
      trips.push(performance.now() - started);
      await sleep(5);
    }
  })();
  // The same probe while nothing happens: what a round trip costs on this machine.
  await sleep(3000);
  const idle = trips;
  trips = [];
  await update.evaluate(() => {
    window.__benchEvents = 0;
    window.__TINDREL_IPC__.subscribe((event) => { if (event === "framework:updater-progress") window.__benchEvents += 1; });
  });
  const started = Date.now();
  const cpuBefore = mainThreadSeconds(program.pid);
  await confirm.click();
  let outcome = "";
  await until("the end of the install", async () => {
    const title = await update.locator(".update-window-title").textContent();
    if ((await confirm.textContent()) === "RESTART NOW") outcome = "installed";
    else if (/fail|could not|blocked/i.test(title)) outcome = title;
    return outcome;
  }, 600000);
  const seconds = (Date.now() - started) / 1000;
  const cpu = mainThreadSeconds(program.pid) - cpuBefore;
  probing = false;
  await probe;
  await sleep(2000);
  const after = memoryOf(program.pid);
  console.log(`update of ${options["size-mb"]} MB: ${outcome} in ${seconds.toFixed(1)} s, ` +
    `${cpu.toFixed(2)} s of it on the program's main thread`);
  console.log(`program memory: ${before.now.toFixed(0)} MiB before, peak ${after.peak.toFixed(0)} MiB, ${after.now.toFixed(0)} MiB after`);
  const spread = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(0);
    return `median ${at(0.5)} ms, 99th percentile ${at(0.99)} ms, longest ${at(1)} ms over ${sorted.length}`;
  };
  console.log(`page round trips during the download and install: ${spread(trips)}`);
  console.log(`page round trips idle, before it: ${spread(idle)}`);
  console.log(`progress events to the update page: ${await update.evaluate(() => window.__benchEvents)}`);
  await browser.close().catch(() => {});
}

try {
  await main();
} finally {
  for (const stop of stops.reverse()) stop();
  await sleep(300);
  rmSync(work, { recursive: true, force: true });
}
