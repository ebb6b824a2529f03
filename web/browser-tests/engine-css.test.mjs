// The built stylesheet against the engine the program ships: every rule and every declaration must be one that
// Chromium 102 parses. The engine drops what it does not understand without a word (a :has() rule, a nested rule,
// a color-mix() value), so a page can look right in a newer browser and wrong in the program.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import postcss from "postcss";
import { DIST, openBrowser } from "./harness.mjs";

// Variables the views set on elements themselves, with a value of the kind they set.
const ELEMENT_VARIABLES = {
  "--route-segment-count": "20",
  "--bar-height": "40%",
  "--badge-progress": "40%",
  "--swatch": "#ff6f00",
};

// Declarations the stylesheet carries for other engines; Chromium ignores them by design.
const FOR_OTHER_ENGINES = /^-moz-/;

/** The rules and declarations of a stylesheet, with every var() replaced by a value the stylesheet gives it. */
function readStylesheet(css) {
  const root = postcss.parse(css);
  const variables = new Map(Object.entries(ELEMENT_VARIABLES));
  root.walkDecls(/^--/, (decl) => {
    if (!variables.has(decl.prop)) variables.set(decl.prop, decl.value);
  });
  const resolve = (value, where) => {
    for (let depth = 0; value.includes("var("); depth++) {
      if (depth > 10) throw new Error(`${where}: var() nested too deeply`);
      value = value.replace(/var\(\s*(--[\w-]+)\s*(?:,([^()]*(?:\([^()]*\))*[^()]*))?\)/, (_, name, fallback) => {
        const known = variables.get(name) ?? fallback?.trim();
        if (known === undefined) throw new Error(`${where}: ${name} has no value in the stylesheet; add one to ELEMENT_VARIABLES`);
        return known;
      });
    }
    return value;
  };
  let ruleCount = 0;
  const selectors = [];
  const declarations = [];
  root.walk((node) => {
    if (node.type === "rule" || node.type === "atrule") ruleCount++;
    if (node.type === "rule" && node.parent?.name !== "keyframes") selectors.push(...node.selectors);
    if (node.type === "decl" && !node.prop.startsWith("--") && !FOR_OTHER_ENGINES.test(node.prop)) {
      const where = `${node.parent.selector ?? `@${node.parent.name}`} { ${node.prop}: ${node.value} }`;
      declarations.push({ where, property: node.prop, value: resolve(node.value, where) });
    }
  });
  return { ruleCount, selectors, declarations };
}

/** What of the stylesheet the engine in the page does not parse: dropped rules, selectors and declarations. */
async function unparsed(page, css) {
  const { ruleCount, selectors, declarations } = readStylesheet(css);
  return page.evaluate(
    ({ css, ruleCount, selectors, declarations }) => {
      const problems = [];
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      const count = (rules) => [...rules].reduce((n, rule) => n + 1 + (rule.cssRules ? count(rule.cssRules) : 0), 0);
      const kept = count(sheet.cssRules);
      if (kept !== ruleCount) {
        problems.push(`the engine keeps ${kept} of ${ruleCount} rules`);
        // Which ones, as far as selector() tells (it vouches for no vendor pseudo-element, so only on a loss).
        for (const selector of selectors) {
          if (!CSS.supports(`selector(${selector})`)) problems.push(`selector ${selector}`);
        }
      }
      for (const { where, property, value } of declarations) {
        if (!CSS.supports(property, value)) problems.push(where);
      }
      return problems;
    },
    { css, ruleCount, selectors, declarations },
  );
}

let harness;
let page;
before(async () => {
  harness = await openBrowser();
  page = await harness.newPage();
});
after(async () => {
  await harness?.close();
});

describe("the shipped engine", () => {
  it("is Chromium 102 inside Qt WebEngine", async () => {
    const agent = await page.evaluate(() => navigator.userAgent);
    assert.match(agent, /QtWebEngine\/6\.4\.\d+ Chrome\/102\./);
  });

  it("parses every rule and declaration of the built stylesheet", async () => {
    const files = (await readdir(join(DIST, "assets"))).filter((name) => name.endsWith(".css"));
    assert.equal(files.length, 1, "one stylesheet");
    const css = await readFile(join(DIST, "assets", files[0]), "utf8");
    assert.deepEqual(await unparsed(page, css), []);
  });

  it("the check finds what the engine drops", async () => {
    const css = `
      .a { color: red; }
      .b:has(.c) { color: blue; }
      .d { & .e { color: green; } }
      .f { --x: #f00; color: color-mix(in srgb, var(--x) 50%, white); }
      .g { scrollbar-width: thin; -moz-osx-font-smoothing: grayscale; }
      @container (min-width: 10px) { .h { color: red; } }`;
    const problems = await unparsed(page, css);
    assert.ok(problems.some((p) => p.startsWith("the engine keeps")), problems.join("\n"));
    for (const expected of ["selector .b:has(.c)", ".f { color:", ".g { scrollbar-width:"]) {
      assert.ok(problems.some((p) => p.startsWith(expected)), `${expected} is reported:\n${problems.join("\n")}`);
    }
    assert.ok(!problems.some((p) => p.includes("-moz-")), "declarations for other engines pass");
  });
});
