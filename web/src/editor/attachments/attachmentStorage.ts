// Stores images and PDFs in the vault's "attachments/" folder through the backend and
// answers the URL the editor shows them by (the asset scheme). Without the desktop app, or
// without a vault, a file stays in the note as a data URL.
import { assetUrl, invokeCommand, isNativeHost } from '../../shell/backend';
import { imageFileName, pdfFileName, vaultRelativeFilePath } from './attachmentRules';

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read the file'));
    reader.readAsDataURL(file);
  });
}

async function saveFile(command: 'save_image' | 'save_attachment', file: File, filename: string, vaultPath: string | null): Promise<string> {
  const dataUrl = await readAsDataUrl(file);
  if (!isNativeHost() || !vaultPath) return dataUrl;
  const data = dataUrl.slice(dataUrl.indexOf(',') + 1);
  const saved = await invokeCommand(command, { vaultPath, filename, data });
  return assetUrl(saved);
}

export function saveImageFile(file: File, vaultPath: string | null): Promise<string> {
  return saveFile('save_image', file, imageFileName(file.name, file.type), vaultPath);
}

/** A stored PDF answers its vault path (what the note links), else its data URL. */
export async function savePdfFile(file: File, vaultPath: string | null): Promise<string> {
  const url = await saveFile('save_attachment', file, pdfFileName(file.name), vaultPath);
  return (url.startsWith('data:') ? null : vaultRelativeFilePath(url, vaultPath)) ?? url;
}

const isPdfFile = (file: File) => file.type === 'application/pdf' || /\.pdf$/i.test(file.name);

/** The editor's upload handler: images and PDFs, anything else refused. */
export async function uploadEditorFile(file: File, vaultPath: string | null): Promise<string> {
  if (file.type.startsWith('image/')) return saveImageFile(file, vaultPath);
  if (isPdfFile(file)) return savePdfFile(file, vaultPath);
  throw new Error(`Unsupported attachment type: ${file.type || file.name || 'unknown'}`);
}

export async function copyImageIntoVault(sourcePath: string, vaultPath: string): Promise<string> {
  return assetUrl(await invokeCommand('copy_image_to_vault', { vaultPath, sourcePath }));
}

export async function copyPdfIntoVault(sourcePath: string, vaultPath: string): Promise<{ url: string; name: string; relativePath: string }> {
  const saved = await invokeCommand('copy_attachment_to_vault', { vaultPath, sourcePath });
  const file = saved.replace(/\\/g, '/');
  const vault = vaultPath.replace(/\\/g, '/').replace(/\/+$/, '');
  return {
    url: assetUrl(saved),
    name: file.slice(file.lastIndexOf('/') + 1),
    relativePath: file.startsWith(`${vault}/`) ? file.slice(vault.length + 1) : file,
  };
}

export { isPdfFile };
