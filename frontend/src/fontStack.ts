// The body's font stack cut down to the families this machine has. WebKitGTK asks
// fontconfig for every family of a stack at each size and weight the page uses, and on
// a desktop that lacks most of them those misses made the first layout several times
// slower. Families that are missing could never be chosen, so dropping them changes no
// glyph on the screen.

const GENERIC = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "emoji", "math"]);

/** The families of a CSS font-family value, in order, without their quotes. */
export function parseFamilies(value: string): string[] {
  return value
    .split(",")
    .map((name) => name.trim().replace(/^(["'])(.*)\1$/, "$2"))
    .filter((name) => name.length > 0);
}

const isGeneric = (name: string) => GENERIC.has(name.toLowerCase());

/** Whether only the machine's fonts can say if `name` is there: neither generic nor the page's own. */
const askFonts = (name: string, keep: ReadonlySet<string>) => !isGeneric(name) && !keep.has(name);

/**
 * The stack with only the families `installed` knows, the page's own faces (`keep`) and
 * the generic ones, as a CSS value.
 */
export function installedStack(value: string, keep: ReadonlySet<string>, installed: (family: string) => boolean): string {
  return parseFamilies(value)
    .filter((name) => !askFonts(name, keep) || installed(name))
    .map((name) => (isGeneric(name) ? name : `"${name.replaceAll('"', '\\"')}"`))
    .join(", ");
}

const SAMPLE = "mmmmmmmmmwwwwwwwwwlli10O";

/** Whether text in `family` is drawn differently from both fallbacks: then the family is there. */
function hasFamily(ctx: CanvasRenderingContext2D, family: string): boolean {
  const quoted = `"${family.replaceAll('"', '\\"')}"`;
  return ["monospace", "serif"].some((fallback) => {
    ctx.font = `72px ${fallback}`;
    const plain = ctx.measureText(SAMPLE).width;
    ctx.font = `72px ${quoted}, ${fallback}`;
    return ctx.measureText(SAMPLE).width !== plain;
  });
}

/** Where the stack settled at an earlier start is kept, with the style sheet's stack it came from. */
export const REMEMBERED_STACK_KEY = "tindrel-font-stack";

/** How long after start an earlier start's stack is checked against this machine's fonts. */
const RECHECK_DELAY_MS = 1500;

interface Remembered {
  from: string;
  settled: string;
}

/** The settled stack kept for `stack`, or null when there is none or it belongs to another stack. */
export function rememberedStack(stored: string | null, stack: string): string | null {
  if (!stored) return null;
  try {
    const value = JSON.parse(stored) as Partial<Remembered> | null;
    return value && value.from === stack && typeof value.settled === "string" && value.settled ? value.settled : null;
  } catch {
    return null;
  }
}

function readStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null; // storage switched off
  }
}

/** Puts `settled` on the body and keeps it, with the style sheet's `stack`, for the next start. */
function apply(settled: string, stack: string, storage: Storage | null): void {
  if (!settled) return;
  if (document.body.style.fontFamily !== settled) document.body.style.fontFamily = settled;
  try {
    storage?.setItem(REMEMBERED_STACK_KEY, JSON.stringify({ from: stack, settled } satisfies Remembered));
  } catch {
    // full or refused: the next start asks the fonts again
  }
}

/**
 * Asks about one family per task, each a few milliseconds in WebKitGTK, so that the check
 * never holds up a stroke the user has begun; then answers the families found.
 */
function askInSteps(ctx: CanvasRenderingContext2D, families: string[], done: (found: ReadonlySet<string>) => void) {
  const found = new Set<string>();
  let next = 0;
  const step = () => {
    if (next === families.length) return done(found);
    const family = families[next++];
    if (hasFamily(ctx, family)) found.add(family);
    setTimeout(step, 0);
  };
  step();
}

/**
 * Sets the body's font stack to the families this machine has, before the page lays out.
 * Nothing changes unless the page's own style sheet is in force (its stack names a face
 * from `keep`), so a browser's default stack is never fixed in place. Asking for each
 * missing family costs a few milliseconds, so the answer is kept for the next start,
 * which uses it at once and asks again once the page is up, in case fonts came or went.
 * Answers whether the page's own style sheet is in force.
 */
export function settleBodyFontStack(keep: ReadonlySet<string>): boolean {
  const stack = getComputedStyle(document.body).fontFamily;
  if (!parseFamilies(stack).some((name) => keep.has(name))) return false;
  const storage = readStorage();
  const remembered = rememberedStack(storage?.getItem(REMEMBERED_STACK_KEY) ?? null, stack);
  if (!remembered) {
    const ctx = document.createElement("canvas").getContext("2d");
    if (ctx) apply(installedStack(stack, keep, (family) => hasFamily(ctx, family)), stack, storage);
    return true;
  }
  document.body.style.fontFamily = remembered;
  setTimeout(() => {
    const ctx = document.createElement("canvas").getContext("2d");
    if (!ctx) return;
    askInSteps(ctx, parseFamilies(stack).filter((name) => askFonts(name, keep)), (found) => {
      apply(installedStack(stack, keep, (family) => found.has(family)), stack, storage);
    });
  }, RECHECK_DELAY_MS);
  return true;
}
