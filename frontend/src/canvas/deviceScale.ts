// Canvas layers keep their size on the page in CSS pixels and their backing store in
// device pixels, so that cells and grid lines stay sharp on screens with more than one
// device pixel per CSS pixel. Drawing code works in CSS pixels: each layer's context is
// scaled by the ratio where the layer is sized.
import { useEffect, useState } from "react";

/** Device pixels of a backing store holding `css` CSS pixels. */
export function devicePixels(css: number, ratio: number): number {
  return Math.round(css * ratio);
}

/**
 * Gives `canvas` a backing store of `cssWidth` by `cssHeight` CSS pixels at `ratio` device
 * pixels each, and sets `ctx` to draw in CSS pixels. Resizing clears the layer; when the
 * size stays the same, the layer keeps what it shows.
 */
export function fitLayer(canvas: HTMLCanvasElement, ctx: CanvasRenderingContext2D, cssWidth: number, cssHeight: number, ratio: number) {
  const width = devicePixels(cssWidth, ratio);
  const height = devicePixels(cssHeight, ratio);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
}

function currentRatio(): number {
  return window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
}

/**
 * The page's device pixels per CSS pixel, followed as it changes: when the window moves to
 * a screen of another scale, or the page is zoomed. A resolution query for the current
 * ratio stops matching then; a new one is set up for the new ratio.
 */
export function useDevicePixelRatio(): number {
  const [ratio, setRatio] = useState(currentRatio);
  useEffect(() => {
    let query: MediaQueryList | null = null;
    const follow = () => {
      query?.removeEventListener("change", follow);
      const now = currentRatio();
      setRatio(now);
      query = window.matchMedia(`(resolution: ${now}dppx)`);
      query.addEventListener("change", follow);
    };
    follow();
    return () => query?.removeEventListener("change", follow);
  }, []);
  return ratio;
}
