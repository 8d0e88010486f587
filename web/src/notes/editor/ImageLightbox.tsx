// A picture of a note at full size over everything. It covers the page, so it holds the overlay in
// the mode where the page takes every click while it is open.

import { Copy, Download, ScanText, Trash2, X } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useInteractionModeClaim } from '../../foundation/interaction';
import { decodePicture } from '../../foundation/utils';
import { LAYER } from '../../foundation/layers';

export interface ImageLightboxProps {
  src: string;
  onClose: () => void;
  onDelete?: () => void;
  onExtractOCR?: (src: string) => void;
}

/** The picture as PNG data for the clipboard, which takes PNG pictures only. */
async function pngBlob(src: string): Promise<Blob> {
  const blob = await (await fetch(src)).blob();
  if (blob.type === 'image/png') return blob;
  const canvas = await decodePicture(blob);
  if (!canvas) throw new Error('the picture cannot be decoded');
  return new Promise((resolve, reject) =>
    canvas.toBlob((png) => (png ? resolve(png) : reject(new Error('the picture cannot be encoded'))), 'image/png'),
  );
}

async function copyPicture(src: string): Promise<void> {
  try {
    const png = await pngBlob(src);
    await navigator.clipboard.write([new ClipboardItem({ [png.type]: png })]);
  } catch (error) {
    console.error('Failed to copy image: ', error);
  }
}

function savePicture(src: string): void {
  const link = document.createElement('a');
  link.href = src;
  link.download = `pivra-capture-${Date.now()}.png`;
  document.body.append(link);
  link.click();
  link.remove();
}

function ToolButton({ title, onPress, children }: { title: string; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className="rounded-full p-2 text-white hover:bg-white/20"
      onClick={(event) => {
        event.stopPropagation();
        onPress();
      }}
    >
      {children}
    </button>
  );
}

export function ImageLightbox({ src, onClose, onDelete, onExtractOCR }: ImageLightboxProps) {
  useInteractionModeClaim('dashboard');

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return createPortal(
    <div
      className="interaction-zone fixed inset-0 flex flex-col items-center justify-center bg-black/80 backdrop-blur-sm"
      style={{ zIndex: LAYER.dialogs }}
      onClick={onClose}
    >
      <div className="mb-3 flex gap-2">
        {onExtractOCR && (
          <ToolButton title="Extract Text (OCR)" onPress={() => { onExtractOCR(src); onClose(); }}>
            <ScanText size={18} />
          </ToolButton>
        )}
        <ToolButton title="Copy to Clipboard" onPress={() => void copyPicture(src)}>
          <Copy size={18} />
        </ToolButton>
        <ToolButton title="Save to PC" onPress={() => savePicture(src)}>
          <Download size={18} />
        </ToolButton>
        {onDelete && (
          <ToolButton title="Delete Image" onPress={() => { onDelete(); onClose(); }}>
            <Trash2 size={18} />
          </ToolButton>
        )}
        <ToolButton title="Close" onPress={onClose}>
          <X size={18} />
        </ToolButton>
      </div>
      <img src={src} alt="Enlarged view" className="max-h-[85vh] max-w-full object-contain" onClick={(event) => event.stopPropagation()} />
    </div>,
    document.body,
  );
}
