// Pictures leave the page as JPEG data URLs small enough for the AI back end. Both compressors
// fall back to what they were given instead of failing: where there is no drawing surface (tests
// in jsdom) or the picture does not decode.

function drawingContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  try {
    return canvas.getContext('2d');
  } catch {
    return null;
  }
}

/**
 * Hands `draw` the picture, decoded under an address of its own, for one draw onto a canvas;
 * undefined when it does not load. The web view draws a decoded picture onto a canvas once: every
 * later draw of it comes out transparent, and so does the first draw of any element that shares
 * its address and cache entry (the `<img>` on screen that shows the same data URL, another `Image`
 * of it), while `decode()` and `createImageBitmap` fail the same way. A blob address made for this
 * one load keeps the picture apart from every other user of the data.
 */
async function drawOnce<T>(source: string | Blob, draw: (image: HTMLImageElement) => T): Promise<T | undefined> {
  let address: string;
  try {
    address = URL.createObjectURL(typeof source === 'string' ? await (await fetch(source)).blob() : source);
  } catch {
    return undefined;
  }
  try {
    const image = new Image();
    await new Promise((resolve, reject) => {
      image.onload = resolve;
      image.onerror = reject;
      image.src = address;
    });
    return draw(image);
  } catch {
    return undefined;
  } finally {
    URL.revokeObjectURL(address);
  }
}

/**
 * The picture decoded into a canvas of its own size, which can be drawn from any number of times;
 * null when it does not load or nothing can draw.
 */
export async function decodePicture(source: string | Blob): Promise<HTMLCanvasElement | null> {
  const canvas = document.createElement('canvas');
  const context = drawingContext(canvas);
  if (!context) return null;
  const drawn = await drawOnce(source, (image) => {
    if (!image.naturalWidth || !image.naturalHeight) return false;
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    context.drawImage(image, 0, 0);
    return true;
  });
  return drawn ? canvas : null;
}

/** Draws the picture with its longer side at most maxSize; undefined when that is not possible. */
async function toJpeg(source: string | Blob, maxSize: number, quality: number): Promise<string | undefined> {
  const canvas = document.createElement('canvas');
  const context = drawingContext(canvas);
  if (!context) return undefined;
  return drawOnce(source, (image) => {
    const { naturalWidth: width, naturalHeight: height } = image;
    if (!width || !height) return undefined;
    const scale = Math.min(1, maxSize / Math.max(width, height));
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/jpeg', quality);
  });
}

/**
 * A JPEG data URL of a picture given as a data URL or as bare Base64 of a PNG, with its longer
 * side at most maxSize; the input itself when it cannot be drawn, "" for an empty input.
 */
export async function compressBase64Image(image: string, maxSize = 1200, quality = 0.8): Promise<string> {
  if (!image) return '';
  const source = image.includes(',') ? image : `data:image/png;base64,${image}`;
  return (await toJpeg(source, maxSize, quality)) ?? image;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('no data URL')));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

/** A JPEG data URL of an image file, longer side at most 800 pixels; "" when it cannot be read. */
export async function compressImageAndGetBase64(file: Blob): Promise<string> {
  let dataUrl: string;
  try {
    dataUrl = await readAsDataUrl(file);
  } catch {
    return '';
  }
  return (await toJpeg(file, 800, 0.7)) ?? dataUrl;
}
