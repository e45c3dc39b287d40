// Acting on a vault file's path: show it in the file manager, copy it, open it in its
// default application. The one module for these; every screen that offers them calls here.
import { copyTextWithFallback } from '../ai/clipboard';
import { errorText, invokeCommand, isNativeHost, plugins } from '../shell/backend';

export interface FileActions {
  revealFile(path: string): Promise<void>;
  copyFilePath(path: string): Promise<void>;
  openExternalFile(path: string): Promise<void>;
  copyFolderPath(folder: string): Promise<void>;
  revealFolder(folder: string): Promise<void>;
}

export interface FileActionsDeps {
  vaultPath(): string | null;
  toast(text: string): void;
}

/** The folder's absolute path: the vault without a trailing "/", then the folder. */
export function absoluteFolderPath(vaultPath: string, folder: string): string {
  return `${vaultPath.replace(/\/+$/, '')}/${folder.replace(/^\/+/, '')}`;
}

export function createFileActions({ vaultPath, toast }: FileActionsDeps): FileActions {
  const reveal = async (path: string) => {
    // The file manager is a desktop service; a plain browser has none to ask.
    if (!isNativeHost()) return;
    try {
      await plugins.revealItemInDir(path);
    } catch (error) {
      toast(`Failed to reveal path: ${errorText(error)}`);
    }
  };
  return {
    revealFile: reveal,
    async copyFilePath(path) {
      try {
        await copyTextWithFallback(path);
        toast('File path copied');
      } catch (error) {
        toast(`Failed to copy path: ${errorText(error)}`);
      }
    },
    async openExternalFile(path) {
      try {
        await invokeCommand('open_vault_file_external', { path, vaultPath: vaultPath() });
      } catch (error) {
        toast(`Failed to open file: ${errorText(error)}`);
      }
    },
    async copyFolderPath(folder) {
      const vault = vaultPath();
      if (!vault) return;
      try {
        await copyTextWithFallback(absoluteFolderPath(vault, folder));
        toast('Folder path copied');
      } catch (error) {
        toast(`Failed to copy folder path: ${errorText(error)}`);
      }
    },
    async revealFolder(folder) {
      const vault = vaultPath();
      if (vault) await reveal(absoluteFolderPath(vault, folder));
    },
  };
}
