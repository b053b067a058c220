import { forwardRef, useLayoutEffect, useMemo, useRef, useState, type PointerEventHandler } from "react";
import type { OverlayPath, PixelGrid } from "../model/pixels";
import type { CellRuns } from "../tools/raster";
import { fitLayer, useDevicePixelRatio } from "./deviceScale";
import { drawOverlayPath, PreviewLayer } from "./draw";
import { PixelLayer } from "./pixelLayer";
import "./Canvas.css";

export interface CanvasProps {
  gridW: number;
  gridH: number;
  /** Displayed zoom: screen pixels per cell side. */
  scale: number;
  showGrid: boolean;
  gridColor: string;
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
  /** The cells of the preview, packed as runs. */
  tempPreview: CellRuns | null;
  tool: string;
  color: string;
  handlePointerDown: PointerEventHandler<HTMLCanvasElement>;
  handlePointerMove: PointerEventHandler<HTMLCanvasElement>;
  handlePointerUp: PointerEventHandler<HTMLCanvasElement>;
  handlePointerCancel: PointerEventHandler<HTMLCanvasElement>;
  handlePointerLeave: PointerEventHandler<HTMLCanvasElement>;
}

/**
 * Notes on a layer what it shows since its last drawing: the surface in CSS pixels and how
 * many drawings it has had, so that whoever reads the layer back can tell a finished
 * picture of the current size from one still to come.
 */
function markDrawn(canvas: HTMLCanvasElement, surfaceW: number, surfaceH: number) {
  const serial = Number(canvas.dataset.drawn?.split("#")[1] ?? 0) + 1;
  canvas.dataset.drawn = `${surfaceW}x${surfaceH}#${serial}`;
}

// The layers' size on the page is the box's, whatever the size of their backing stores.
const LAYER_STYLE = { position: "absolute", inset: 0, width: "100%", height: "100%", borderRadius: "1rem" } as const;

export const Canvas = forwardRef<HTMLCanvasElement, CanvasProps>(function Canvas(props, forwardedRef) {
  const { gridW, gridH, scale, showGrid, gridColor, pixels, overlayPaths, tempPreview, tool, color } = props;
  const ownRef = useRef<HTMLCanvasElement | null>(null);
  const overlayRef = useRef<HTMLCanvasElement | null>(null);
  const surfaceW = gridW * scale;
  const surfaceH = gridH * scale;
  const ratio = useDevicePixelRatio();

  const setPixelLayer = (el: HTMLCanvasElement | null) => {
    ownRef.current = el;
    if (typeof forwardedRef === "function") forwardedRef(el);
    else if (forwardedRef) forwardedRef.current = el;
  };

  // What each layer keeps from one redraw to the next.
  const [pixelLayer] = useState(() => new PixelLayer());
  const [previewLayer] = useState(() => new PreviewLayer());

  // Layers are drawn before the browser paints, so a change never shows a stale frame.
  useLayoutEffect(() => {
    const canvas = ownRef.current;
    if (!canvas) return;
    pixelLayer.draw(canvas, { grid: pixels, width: gridW, height: gridH, scale, showGrid, gridColor, ratio });
    markDrawn(canvas, surfaceW, surfaceH);
  }, [pixelLayer, pixels, gridW, gridH, scale, showGrid, gridColor, ratio, surfaceW, surfaceH]);

  useLayoutEffect(() => {
    const canvas = overlayRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    fitLayer(canvas, ctx, surfaceW, surfaceH, ratio);
    ctx.clearRect(0, 0, surfaceW, surfaceH);
    for (const path of overlayPaths) drawOverlayPath(ctx, path, scale);
    if (tool !== "accent") previewLayer.draw(ctx, tempPreview, gridW, gridH, scale, color);
    markDrawn(canvas, surfaceW, surfaceH);
  }, [previewLayer, overlayPaths, tempPreview, gridW, gridH, scale, tool, color, surfaceW, surfaceH, ratio]);

  const boxStyle = useMemo(
    () => ({
      width: `${surfaceW}px`,
      height: `${surfaceH}px`,
      boxShadow: "0 10px 30px rgba(0,0,0,0.35)",
      borderRadius: "1rem",
    }),
    [surfaceW, surfaceH],
  );

  return (
    <main className="canvas-view">
      <div className="canvas-box" style={boxStyle}>
        <canvas
          ref={setPixelLayer}
          className="canvas-pixels"
          style={{ ...LAYER_STYLE, touchAction: "none" }}
          onPointerDown={props.handlePointerDown}
          onPointerMove={props.handlePointerMove}
          onPointerUp={props.handlePointerUp}
          onPointerCancel={props.handlePointerCancel}
          onPointerLeave={props.handlePointerLeave}
        />
        <canvas ref={overlayRef} className="canvas-overlay" style={{ ...LAYER_STYLE, pointerEvents: "none" }} />
      </div>
      <p className="canvas-tip">
        Tip: Curve tool = three clicks (start → control → end). Accent pen draws thin lines for smiles and whiskers.
      </p>
    </main>
  );
});
Canvas.displayName = "Canvas";
