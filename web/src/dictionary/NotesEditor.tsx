/** The study-notes editor of a saved word: a text area with its cancel and save buttons. */
export function NotesEditor({
  value,
  onChange,
  placeholder,
  saveLabel,
  onCancel,
  onSave,
  className = '',
}: {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  saveLabel: string;
  onCancel: () => void;
  onSave: () => void;
  className?: string;
}) {
  return (
    <div className={`flex flex-col gap-2 ${className}`}>
      <textarea
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        className="rounded border border-pv-border bg-transparent p-2"
      />
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" onClick={onSave}>
          {saveLabel}
        </button>
      </div>
    </div>
  );
}
