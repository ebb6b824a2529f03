// The whole update path in the real program, run against a copy of it in a temporary folder, through the update
// page as a user drives it: the page checks a loopback HTTPS server (its certificate made here and trusted only through the test build's hook),
// downloads a new program signed by Debian's minisign, verifies and installs it over the copy, and restarts.
// A second run serves an artifact changed after signing: it must be refused and leave the copy byte for byte
// as it was, and nothing restarts. A third start lets the automatic check run, quits, and starts again: the
// check's day stamp holds, so no second check is made.
// With --installed the program runs where it is installed, its folder mounted read-only as a system install
// is for its user: the update page only says that the newer version comes through the package manager.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, cpSync, existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync,
  rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, runChecks, sleep, until, x11On } from "./support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.join(here, "..");
const { values: options } = parseArgs({
  options: { program: { type: "string" }, display: { type: "string" }, installed: { type: "boolean", default: false } },
});
const PROGRAM = options.program;
const MARKER = "\nTINDREL-E2E-NEW-PROGRAM\n";

const work = mkdtempSync(path.join(os.tmpdir(), "tindrel-e2e-update-"));
const children = [];

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

// Every process whose program file is `file` (the restarted program is not our child).
function processesOf(file) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = readlinkSync(`/proc/${entry}/exe`);
      if (exe === file || exe === `${file} (deleted)`) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found.filter(processAlive);
}

// The processes started under `pid` (the web engine's helpers), children of children included.
function descendantsOf(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  let level = [pid];
  while (level.length > 0) {
    level = [...parents].filter(([, parent]) => level.includes(parent)).map(([child]) => child);
    found.push(...level);
  }
  return found;
}

// The sockets and pipes a process has open, by their kernel names ("socket:[123]"), beyond standard input,
// output and error.
function descriptorTarget(pid, fd) {
  try {
    return readlinkSync(`/proc/${pid}/fd/${fd}`);
  } catch {
    return null;
  }
}

function channelsOf(pid) {
  const found = new Set();
  try {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      if (Number(fd) <= 2) continue;
      try {
        const target = readlinkSync(`/proc/${pid}/fd/${fd}`);
        if (/^(socket|pipe):/.test(target)) found.add(target);
      } catch {
        // closed meanwhile
      }
    }
  } catch {
    // gone
  }
  return found;
}

function endGroup(pid, signal = "SIGTERM") {
  try {
    process.kill(-pid, signal);
  } catch {
    try {
      process.kill(pid, signal);
    } catch {
      // already gone
    }
  }
}

// The paths the run's server was asked for, one a line, and how often it was asked for the release manifest.
const requestLog = (folder) => path.join(folder, "requests.log");
function manifestRequests(folder) {
  if (!existsSync(requestLog(folder))) return 0;
  return readFileSync(requestLog(folder), "utf8").split("\n").filter((line) => line === "/latest.json").length;
}

// The key pair, the certificate and the HTTPS server of one run.
async function startServer(folder) {
  execFileSync("minisign", ["-G", "-W", "-p", path.join(folder, "key.pub"), "-s", path.join(folder, "key.sec")],
    { stdio: "ignore" });
  execFileSync("bash", [path.join(ROOT, "tests/support/make_test_certificate.sh"), folder], { stdio: "ignore" });
  const server = spawn("python3", [path.join(ROOT, "tests/support/https_test_server.py"),
    path.join(folder, "cert.pem"), path.join(folder, "key.pem"), path.join(folder, "site"), requestLog(folder)],
  { stdio: ["pipe", "pipe", "inherit"] });
  children.push(() => server.stdin.end());
  const port = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const match = text.match(/port (\d+)/);
      if (match) resolve(Number(match[1]));
    });
    server.on("exit", () => reject(new Error("the HTTPS test server ended")));
  });
  return port;
}

// Signs `artifact` as it is, then writes `served` (the same bytes, or changed ones) where the server finds it.
function publish(folder, port, artifact, served) {
  const site = path.join(folder, "site");
  mkdirSync(site, { recursive: true });
  const signed = path.join(folder, "tindrel-signed");
  writeFileSync(signed, artifact);
  execFileSync("minisign", ["-S", "-s", path.join(folder, "key.sec"), "-m", signed, "-x", `${signed}.minisig`,
    "-t", "tindrel 9.0.0"], { stdio: "ignore", input: "" });
  writeFileSync(path.join(site, "tindrel-9.0.0"), served);
  const manifest = {
    version: "9.0.0",
    notes: "A test release",
    pub_date: "2026-12-17T00:00:00Z",
    platforms: {
      "linux-x86_64": {
        url: `https://127.0.0.1:${port}/tindrel-9.0.0`,
        signature: readFileSync(`${signed}.minisig`).toString("base64"),
      },
    },
  };
  writeFileSync(path.join(site, "latest.json"), JSON.stringify(manifest));
}

async function pageOf(browser, kind) {
  return until(`the ${kind} page`, async () => {
    const page = browser.contexts().flatMap((context) => context.pages()).find((p) => p.url().includes(`window=${kind}`));
    if (!page) return null;
    const ready = await page.evaluate(() => document.readyState === "complete" && !!window.__TINDREL_IPC__);
    return ready ? page : null;
  }, 30000);
}

function shownTitles() {
  const ids = x11On(options.display, "xdotool", ["search", "--onlyvisible", "--name", "^Tindrel"]).split("\n");
  return ids.filter(Boolean).map((id) => x11On(options.display, "xdotool", ["getwindowname", id]));
}

// The update commands and appearance_get through the real program: callers are checked, the update page
// retitles, hides and shows its own window.
async function windowCommands(browser, settings, update) {
  // Settled inside the page, so a refusal arrives as the core's own text.
  const call = (page, command, args = {}) => page.evaluate(([c, a]) => window.__TINDREL_IPC__.request(c, a).then(
    (value) => ({ ok: true, value: JSON.parse(value) }), (error) => ({ ok: false, error: String(error) })),
  [command, JSON.stringify(args)]);
  const appearance = await call(settings, "appearance_get");
  const accent = appearance.ok ? appearance.value.accent : {};
  check(appearance.ok && appearance.value.theme === "system" &&
    JSON.stringify(Object.keys(accent)) === JSON.stringify(["red", "green", "blue", "alpha", "cssRgb", "hex"]) &&
    accent.cssRgb === `rgb(${accent.red} ${accent.green} ${accent.blue})` && /^#[0-9A-F]{6}$/.test(accent.hex),
  "appearance_get answers the accent colour", JSON.stringify(appearance));

  const activity = await pageOf(browser, "activity");
  const wrongOpen = await call(activity, "update_open", { manual: true });
  check(!wrongOpen.ok && wrongOpen.error === "Only Settings can request an update check",
    "update_open from another window is refused", JSON.stringify(wrongOpen));
  for (const command of ["update_take_request", "update_show", "update_hide"]) {
    const wrong = await call(settings, command);
    check(!wrong.ok && wrong.error === "Only the update window can manage update state",
      `${command} from the settings window is refused`, JSON.stringify(wrong));
  }

  await until("the update window shown", () => shownTitles().includes("Tindrel Update"));
  check((await call(update, "update_set_title", { title: "Tindrel 更新" })).ok, "update_set_title answers");
  const retitled = await until("the new title", () => shownTitles().includes("Tindrel 更新")).catch(() => false);
  check(retitled, "the update window carries the title the page set", shownTitles().join(","));
  await call(update, "update_set_title", { title: "Tindrel Update" });
  check((await call(update, "update_hide")).ok, "update_hide answers");
  const hidden = await until("the update window hidden", () => !shownTitles().includes("Tindrel Update"))
    .catch(() => false);
  check(hidden, "update_hide hides the update window", shownTitles().join(","));
  check((await call(update, "update_show")).ok, "update_show answers");
  const shown = await until("the update window shown", () => shownTitles().includes("Tindrel Update"))
    .catch(() => false);
  check(shown, "update_show shows it again", shownTitles().join(","));
}

// One run: a fresh copy of the program, its server, and the update page driven over the page bridge.
async function runUpdate(name, { tamper }) {
  const folder = path.join(work, name);
  const appFolder = path.join(folder, "app");
  mkdirSync(appFolder, { recursive: true });
  const copy = path.join(appFolder, "tindrel");
  copyFileSync(PROGRAM, copy);
  chmodSync(copy, 0o751);
  if (existsSync(path.join(path.dirname(PROGRAM), "sounds"))) {
    cpSync(path.join(path.dirname(PROGRAM), "sounds"), path.join(appFolder, "sounds"), { recursive: true });
  }
  const original = readFileSync(copy);
  const port = await startServer(folder);
  const artifact = Buffer.concat([original, Buffer.from(MARKER)]);
  const served = Buffer.from(artifact);
  if (tamper) served[served.length - 3] ^= 0x20; // the artifact changed after it was signed
  publish(folder, port, artifact, served);

  // What an update killed midway (kill -9) leaves beside the program; the next start removes it.
  const abandoned = path.join(appFolder, ".tindrel.update-K1lled");
  writeFileSync(abandoned, original.subarray(0, 4096));
  const { browser, proxy, pid: programPid, exited, output, standardError } =
    await startProgram(folder, copy, updaterEnv(folder, port));
  check(!existsSync(abandoned), `${name}: the start removes an update file left by a killed update`);
  try {
    const settings = await pageOf(browser, "settings");
    // Only the settings page may ask for a check; that builds and shows the update window.
    await settings.evaluate(() => window.__TINDREL_IPC__.request("update_open", JSON.stringify({ manual: true })));
    const update = await pageOf(browser, "update");
    await update.evaluate(() => {
      window.__e2eProgress = [];
      window.__TINDREL_IPC__.subscribe((event, payload) => {
        if (event === "framework:updater-progress") window.__e2eProgress.push(JSON.parse(payload));
      });
    });
    // The update page takes the manual request, checks, and offers the update in its prompt.
    const confirm = update.locator(".update-window-confirm");
    const offered = await until("the update prompt", async () =>
      (await update.locator(".update-window-title").textContent())?.includes("9.0.0") &&
      (await confirm.textContent()) === "DOWNLOAD & INSTALL", 30000).catch(() => false);
    check(offered, `${name}: the update page offers 9.0.0 found over HTTPS`,
      await update.locator("main").textContent().catch(() => ""));
    if (!offered) return;
    await confirm.click();
    const title = () => update.locator(".update-window-title").textContent();
    if (tamper) {
      const blocked = await until("the refusal", async () =>
        (await title()) === "Signature verification failed · update blocked", 60000).catch(() => false);
      check(blocked, `${name}: the page shows the changed artifact refused by its signature`, await title());
    } else {
      const ready = await until("the restart prompt", async () => (await confirm.textContent()) === "RESTART NOW", 60000)
        .catch(() => false);
      check(ready, `${name}: the page asks to restart once the update is installed`, await title());
      if (process.env.E2E_SHOTS) await update.screenshot({ path: path.join(process.env.E2E_SHOTS, "update-ready.png") });
    }
    const outcome = { progress: await update.evaluate(() => window.__e2eProgress) };
    const kinds = outcome.progress.map((event) => event.event);
    check(kinds[0] === "Started" && outcome.progress[0].data.contentLength === artifact.length &&
      kinds.at(-1) === "Finished" && kinds.includes("Progress"),
    `${name}: download progress reaches the update page before the answer`, kinds.join(","));
    const loaded = outcome.progress.filter((e) => e.event === "Progress").reduce((n, e) => n + e.data.chunkLength, 0);
    check(loaded === artifact.length, `${name}: the progress adds up to the artifact`, `${loaded}`);

    if (tamper) {
      check(readFileSync(copy).equals(original), `${name}: the program file is byte for byte unchanged`);
      check(statSync(copy).mode % 0o1000 === 0o751, `${name}: the program file keeps its mode`);
      const beside = readdirSync(appFolder).filter((entry) => entry !== "tindrel" && entry !== "sounds");
      check(beside.length === 0, `${name}: nothing is left beside the program`, beside.join(","));
      check(processAlive(programPid), `${name}: the program keeps running`);
      await windowCommands(browser, settings, update);
      // The next run's program must not find this one still running.
      endGroup(programPid);
      await Promise.race([exited, sleep(10000)]);
      return;
    }

    check(readFileSync(copy).equals(artifact), `${name}: the program file is the new program`);
    check(statSync(copy).mode % 0o1000 === 0o751, `${name}: the new program keeps the file's mode`);

    // RESTART NOW: the program starts its new file and ends, taking the page with it.
    const helpers = descendantsOf(programPid);
    const oldChannels = channelsOf(programPid);
    check(helpers.length > 0 && oldChannels.size > 0, `${name}: the old program runs web engine helpers`);
    confirm.click({ noWaitAfter: true, timeout: 10000 }).catch(() => {});
    const ended = await Promise.race([exited, sleep(15000).then(() => null)]);
    check(ended && ended.code === 0, `${name}: the old program ends with status 0 after the restart`,
      JSON.stringify(ended));
    const restarted = await until("the restarted program", () => {
      const pids = processesOf(copy).filter((pid) => pid !== programPid);
      return pids.length > 0 ? pids : null;
    }, 15000).catch(() => []);
    check(restarted.length > 0, `${name}: the new program file runs after the restart`);
    if (restarted.length > 0) {
      // The standard error the user started the program with is the one channel the new start shares: the old
      // program kept it aside (its descriptor 2 was /dev/null, for the web engine), the new one keeps it aside too.
      const inherited = restarted.flatMap((pid) =>
        [...channelsOf(pid)].filter((channel) => oldChannels.has(channel) && channel !== standardError));
      check(inherited.length === 0, `${name}: the restarted program holds none of the old one's sockets and pipes`,
        inherited.join(","));
      const errorOutputs = restarted.map((pid) => descriptorTarget(pid, 2));
      check(errorOutputs.every((target) => target === standardError),
        `${name}: the restarted program's standard error is the one the user started the program with`,
        `${errorOutputs.join(",")} instead of ${standardError}`);
      const lingering = await until("the old web engine helpers to end",
        () => helpers.filter(processAlive).length === 0, 15000).then(() => [], () => helpers.filter(processAlive));
      check(lingering.length === 0, `${name}: the old program's web engine helpers end with it`, lingering.join(","));
      await sleep(2000);
      check(restarted.some(processAlive), `${name}: the restarted program keeps running`);
    }
  } finally {
    await browser.close().catch(() => {});
    proxy.close();
    if (output() && process.env.E2E_VERBOSE) console.log(output());
  }
}

// Starts `file` with the run's own folders and a debugging port; `wrap` runs it inside another command.
async function startProgram(folder, file, extraEnv = {}, wrap = []) {
  const debugPort = await freePort();
  for (const dir of ["config", "data", "runtime"]) mkdirSync(path.join(folder, dir), { recursive: true, mode: 0o700 });
  const env = {
    ...process.env,
    DISPLAY: options.display,
    XDG_CONFIG_HOME: path.join(folder, "config"),
    XDG_DATA_HOME: path.join(folder, "data"),
    XDG_RUNTIME_DIR: path.join(folder, "runtime"),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    ...extraEnv,
  };
  const command = wrap.length > 0 ? wrap[0] : file;
  const args = wrap.length > 0 ? [...wrap.slice(1), file] : [];
  const program = spawn(command, args, { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  program.stdout.on("data", (chunk) => { output += chunk; });
  program.stderr.on("data", (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => program.on("exit", (code, signal) => resolve({ code, signal })));
  // What the program's standard error was started on, as /proc names it. Read at once: the program moves its own
  // descriptor 2 to /dev/null first thing in main, well after its libraries have loaded.
  const standardError = descriptorTarget(program.pid, 2);
  // A restart leaves the file running under another process id.
  children.push(() => { for (const pid of [program.pid, ...processesOf(file)]) endGroup(pid, "SIGKILL"); });
  await until("the program's DevTools endpoint", async () => {
    const list = await (await fetch(`http://127.0.0.1:${debugPort}/json/list`)).json();
    return list.some((target) => target.url.includes("window=settings"));
  }, 30000);
  const proxy = await startCdpProxy(`127.0.0.1:${debugPort}`);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  const stop = async () => {
    await browser.close().catch(() => {});
    proxy.close();
    endGroup(program.pid);
    await Promise.race([exited, sleep(10000)]);
    if (process.env.E2E_VERBOSE) console.log(output);
  };
  return { browser, proxy, debugPort, pid: program.pid, exited, stop, output: () => output, standardError };
}

// The environment that points a program at the run's loopback server, key and certificate.
function updaterEnv(folder, port) {
  return {
    TINDREL_TEST_UPDATER_ENDPOINT: `https://127.0.0.1:${port}/latest.json`,
    TINDREL_TEST_UPDATER_PUBKEY: readFileSync(path.join(folder, "key.pub")).toString("base64"),
    TINDREL_TEST_UPDATER_CA_FILE: path.join(folder, "cert.pem"),
  };
}

// The server and the test key of a run that offers 9.0.0 (or, with `current`, only this version).
async function serveRelease(folder, { current = false } = {}) {
  mkdirSync(folder, { recursive: true });
  const port = await startServer(folder);
  publish(folder, port, Buffer.from("a newer program"), Buffer.from("a newer program"));
  if (current) {
    const manifestFile = path.join(folder, "site", "latest.json");
    const manifest = JSON.parse(readFileSync(manifestFile, "utf8"));
    writeFileSync(manifestFile, JSON.stringify({ ...manifest, version: "0.3.3" }));
  }
  return updaterEnv(folder, port);
}

const readStamp = (page) => page.evaluate(() => window.localStorage.getItem("tindrel:lastAutomaticCheckAt"));

// The automatic check runs a while after the start, asks the server for the release manifest and stamps its time
// in the pages' storage; after a quit and a new start that stamp is still there, so the new start asks the server
// nothing. The server counts what it was asked for, so a check that comes late in the second run is still seen.
async function automaticCheckSurvivesRestart() {
  const folder = path.join(work, "stamp");
  const env = await serveRelease(folder, { current: true });
  const copy = path.join(folder, "app", "tindrel");
  mkdirSync(path.dirname(copy), { recursive: true });
  copyFileSync(PROGRAM, copy);
  chmodSync(copy, 0o755);

  const firstStart = Date.now();
  let run = await startProgram(folder, copy, env);
  let stamp = null;
  let checkedAfterMs = 0;
  try {
    const settings = await pageOf(run.browser, "settings");
    const asked = await until("the automatic check's request", () => manifestRequests(folder) > 0, 60000)
      .catch(() => false);
    checkedAfterMs = Date.now() - firstStart;
    check(asked, "the automatic check at start asks for the release manifest");
    if (!asked) return;
    stamp = await until("the automatic check's stamp", () => readStamp(settings), 30000).catch(() => null);
    check(stamp !== null, "the automatic check at start stamps its time");
    check(manifestRequests(folder) === 1, "the first start checks once", `${manifestRequests(folder)} requests`);
    // The web engine writes local storage to disk only a few seconds after a change, and a quit before that
    // loses the change; nothing outside the engine can ask it to write sooner, so this wait stays.
    await sleep(8000);
  } finally {
    await run.stop();
  }
  if (stamp === null) return;

  run = await startProgram(folder, copy, env);
  try {
    const settings = await pageOf(run.browser, "settings");
    check((await readStamp(settings)) === stamp, "the stamp survives the restart", String(await readStamp(settings)));
    // A due check would come as late as the first start's did; wait that long and half as long again, and at
    // least past the delay before a due check is asked for and the check's own time limit.
    const waitMs = Math.max(14000, Math.round(checkedAfterMs * 1.5));
    const again = await until("a second request for the release manifest", () => manifestRequests(folder) > 1, waitMs)
      .then(() => true, () => false);
    check(!again, "the new start makes no second automatic check",
      `${manifestRequests(folder)} requests for the release manifest within ${waitMs} ms`);
  } finally {
    await run.stop();
  }
}

// The installed program in a folder its user cannot write: the update page tells of 9.0.0 and leaves it to the
// package manager, with nothing to download.
async function installedProgramLeavesUpdatesToThePackageManager() {
  const folder = path.join(work, "installed");
  const env = await serveRelease(folder);
  const bin = path.dirname(path.resolve(PROGRAM));
  // A mount namespace of its own with the program's folder read-only, for root as for any other user.
  const readOnly = ["unshare", ...(process.getuid() === 0 ? ["--mount"] : ["--map-root-user", "--mount"]), "sh", "-c",
    'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"', "sh", bin];
  // Containers and hardened kernels may refuse unprivileged namespaces or mounts in them: try the same wrapper
  // around `true` first, so that such a machine is named as the cause rather than a program that never starts.
  const probe = spawnSync(readOnly[0], [...readOnly.slice(1), "true"], { encoding: "utf8", timeout: 15000 });
  if (probe.status !== 0) {
    const why = (probe.error?.message ?? probe.stderr.trim()) || `status ${probe.status ?? probe.signal}`;
    check(false, `mount namespaces refused: the installed program's check needs ${bin} read-only in a mount ` +
      `namespace of its own (${readOnly.slice(0, -5).join(" ")}), and this machine does not allow it`, why);
    return;
  }
  const run = await startProgram(folder, path.resolve(PROGRAM), env, readOnly);
  try {
    const settings = await pageOf(run.browser, "settings");
    await settings.evaluate(() => window.__TINDREL_IPC__.request("update_open", JSON.stringify({ manual: true })));
    const update = await pageOf(run.browser, "update");
    const body = update.locator(".update-window-body p").first();
    const told = await until("the package-manager prompt", async () =>
      (await update.locator(".update-window-title").textContent())?.includes("9.0.0") &&
      (await body.textContent())?.includes("package manager"), 30000).catch(() => false);
    check(told, "the installed program says that 9.0.0 comes through the package manager",
      await update.locator("main").textContent().catch(() => ""));
    const buttons = await update.locator(".update-window-actions button").allTextContents();
    check(JSON.stringify(buttons) === JSON.stringify(["LATER"]), "it offers no DOWNLOAD & INSTALL", buttons.join(","));
    if (process.env.E2E_SHOTS) await update.screenshot({ path: path.join(process.env.E2E_SHOTS, "update-installed.png") });
    const refused = await update.evaluate(() => window.__TINDREL_IPC__.request("framework:updater-download-and-install",
      "{}").then(() => "installed", (error) => String(error)));
    check(refused.includes("package manager"), "the core refuses to download it", refused);
  } finally {
    await run.stop();
  }
}

runChecks("update", async () => {
  try {
    if (options.installed) {
      await installedProgramLeavesUpdatesToThePackageManager();
      return;
    }
    await runUpdate("tampered", { tamper: true });
    await automaticCheckSurvivesRestart();
    // Last: its restarted program runs on until the end.
    await runUpdate("signed", { tamper: false });
  } finally {
    for (const stop of children.reverse()) stop();
    await sleep(300);
    rmSync(work, { recursive: true, force: true });
  }
});
