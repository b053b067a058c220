// Waiting for the canvas's finished picture: both layers drawn at the size the page fits
// the drawing to in its column, rather than the layers merely being on the page. Each layer
// notes on itself ("data-drawn") the surface it last drew; the page may still be fitting
// or drawing when its canvas first appears, for instance when the window reaches its size
// only after the page has loaded and fitted the drawing to a narrower column.
import { fittedScale } from "../../frontend/src/canvas/fit";

export interface Drawing {
  gridW?: number;
  gridH?: number;
  /** The zoom asked for: the largest cell size the fit may give. */
  zoom?: number;
  /** The page's viewport in CSS pixels, where the window is sized after the page has loaded. */
  viewport?: { width: number; height: number };
}

/** What the page shows of its layers and the column they are fitted to; runs in the page, in any engine. */
export function layersInPage() {
  const column = document.querySelector<HTMLElement>(".app-canvas-area");
  const layers = [...document.querySelectorAll<HTMLCanvasElement>("canvas.canvas-pixels, canvas.canvas-overlay")];
  return {
    ratio: window.devicePixelRatio > 0 ? window.devicePixelRatio : 1,
    viewport: { width: window.innerWidth, height: window.innerHeight },
    column: column ? { width: column.clientWidth, height: column.clientHeight } : null,
    layers: layers.map((c) => {
      const box = c.getBoundingClientRect();
      return { name: c.className, drawn: c.dataset.drawn ?? null, width: c.width, height: c.height, cssWidth: box.width, cssHeight: box.height };
    }),
  };
}

export type LayersState = ReturnType<typeof layersInPage>;

export interface Surface {
  /** CSS pixels a cell side. */
  scale: number;
  width: number;
  height: number;
}

/** The fitted surface when both layers show it, finished, at their present size; else what is still missing. */
export function drawnSurface(state: LayersState, { gridW = 40, gridH = 40, zoom = 40, viewport }: Drawing): Surface | string {
  if (viewport && (state.viewport.width !== viewport.width || state.viewport.height !== viewport.height)) {
    return `the viewport is ${state.viewport.width}x${state.viewport.height}, not yet ${viewport.width}x${viewport.height}`;
  }
  if (!state.column) return "the canvas column is not on the page";
  if (state.layers.length !== 2) return `${state.layers.length} canvas layers on the page`;
  const scale = fittedScale({ availW: state.column.width, availH: state.column.height, gridW, gridH, scale: zoom });
  const width = gridW * scale;
  const height = gridH * scale;
  const sign = `${width}x${height}#`;
  for (const layer of state.layers) {
    const sized = layer.width === Math.round(width * state.ratio) && layer.height === Math.round(height * state.ratio);
    if (!layer.drawn?.startsWith(sign) || !sized || layer.cssWidth !== width || layer.cssHeight !== height) {
      return (
        `${layer.name} drawn as ${layer.drawn ?? "nothing"} on a ${layer.width}x${layer.height} store, ` +
        `while the ${state.column.width}x${state.column.height} column fits ${gridW}x${gridH} cells at ${width}x${height}`
      );
    }
  }
  return { scale, width, height };
}

/**
 * The fitted surface once both layers show it drawn; `read` answers `layersInPage` run in
 * the page. Gives up after `ms` with what the page still showed.
 */
export async function waitForDrawn(read: () => Promise<LayersState>, drawing: Drawing = {}, ms = 20_000): Promise<Surface> {
  const end = Date.now() + ms;
  for (;;) {
    const answer = drawnSurface(await read(), drawing);
    if (typeof answer !== "string") return answer;
    if (Date.now() > end) throw new Error(`the canvas never showed its fitted drawing: ${answer}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
