// "Screenshot": the program's own capture of the screen under the pointer, else one frame of a
// screen the user shares with the page.

import { invokeCommand } from '../../bridge';

interface FullscreenCapture {
  image?: string | null;
}

/** One frame of a screen the user chooses to share, as a PNG data URL; null when refused or missing. */
export async function captureDisplayFrame(): Promise<string | null> {
  try {
    if (!navigator.mediaDevices?.getDisplayMedia) throw new Error('display capture is not offered');
    const stream = await navigator.mediaDevices.getDisplayMedia({ video: true });
    try {
      const video = document.createElement('video');
      video.srcObject = stream;
      video.muted = true;
      await video.play();
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      canvas.getContext('2d')?.drawImage(video, 0, 0);
      return canvas.toDataURL('image/png');
    } finally {
      for (const track of stream.getTracks()) track.stop();
    }
  } catch (error) {
    console.warn('Display media screen capture cancelled or unavailable', error);
    return null;
  }
}

/** A picture of the screen as a data URL, or null when neither way gave one. */
export async function captureScreenPicture(displayFrame = captureDisplayFrame): Promise<string | null> {
  try {
    const answer = await invokeCommand<FullscreenCapture | null>('capture_fullscreen');
    const image = answer?.image;
    if (image) return image.startsWith('data:') ? image : `data:image/png;base64,${image}`;
  } catch (error) {
    console.warn('Native screenshot invoke error, trying screen media capture:', error);
  }
  return displayFrame();
}
