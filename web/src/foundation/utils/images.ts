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

/** Draws the picture with its longer side at most maxSize; undefined when that is not possible. */
function toJpeg(source: string, maxSize: number, quality: number): Promise<string | undefined> {
  const canvas = document.createElement('canvas');
  const context = drawingContext(canvas);
  if (!context) return Promise.resolve(undefined);

  return new Promise((resolve) => {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => {
      try {
        const { naturalWidth: width, naturalHeight: height } = image;
        if (!width || !height) return resolve(undefined);
        const scale = Math.min(1, maxSize / Math.max(width, height));
        canvas.width = Math.round(width * scale);
        canvas.height = Math.round(height * scale);
        context.drawImage(image, 0, 0, canvas.width, canvas.height);
        resolve(canvas.toDataURL('image/jpeg', quality));
      } catch {
        resolve(undefined);
      }
    };
    image.onerror = () => resolve(undefined);
    image.src = source;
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
  return (await toJpeg(dataUrl, 800, 0.7)) ?? dataUrl;
}
