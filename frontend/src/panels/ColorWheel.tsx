import { useEffect, useRef, type MouseEvent } from "react";
import { paintWheel, wheelColorAt } from "./colorWheel";

const SIZE = 160;

/** Paints the hue-and-saturation disc: one image buffer, one put. */
export function drawColorWheel(canvas: HTMLCanvasElement | null | undefined): void {
  if (!canvas) return;
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  const image = ctx.createImageData(canvas.width, canvas.height);
  paintWheel(image.data, canvas.width, canvas.height);
  ctx.putImageData(image, 0, 0);
}

interface ColorWheelProps {
  setColor: (color: string) => void;
}

/** Picks a full-value colour by hue (angle) and saturation (distance from the centre). */
export function ColorWheel({ setColor }: ColorWheelProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    drawColorWheel(canvasRef.current);
  }, []);

  const handleClick = (e: MouseEvent<HTMLCanvasElement>) => {
    const canvas = e.currentTarget;
    const rect = canvas.getBoundingClientRect();
    // Measured from the drawing area's corner, inside the 1px border.
    const x = e.clientX - rect.left - canvas.clientLeft;
    const y = e.clientY - rect.top - canvas.clientTop;
    const picked = wheelColorAt(x, y, canvas.width, canvas.height);
    if (picked) setColor(picked);
  };

  return (
    <div className="wheel-block">
      <div className="caption wheel-caption">Hue &amp; Saturation</div>
      <canvas ref={canvasRef} className="wheel-canvas" width={SIZE} height={SIZE} onClick={handleClick} />
    </div>
  );
}
