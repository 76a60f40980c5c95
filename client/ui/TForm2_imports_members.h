// Members of TForm2 for the recipient imports from text files, spreadsheets and the
// clipboard, included inside the class body. (No include guard: it is part of the class.)
  // Makes the animation timer and the file dialog step; chains the import items onto the menu.
  void BuildImports();
  // Sends N2, N5, N33 and N6 of the source menu to their handlers and every other item to the
  // SourceMenuHook that was set before.
  void ChainImportMenu();
  // Ends a running import at once (the window goes away): its worker stops at its next step.
  void EndImports();

  void N2Click();   // 从文本文件导入
  void N5Click();   // 从文本文件提取
  void N33Click();  // 从EXCEL文件提取
  void N6Click();   // 从剪切板提取
  void Timer1Timer();
  // The workers, on the pool's worker thread.
  void TxtImportProcessRequest(TThreadsPool* Sender, TWorkItem* WorkItem, TProcessorThread* aThread);
  void TxtExtractProcessRequest(TThreadsPool* Sender, TWorkItem* WorkItem, TProcessorThread* aThread);
  void ExcelProcessRequest(TThreadsPool* Sender, TWorkItem* WorkItem, TProcessorThread* aThread);
  void ClipboardProcessRequest(TThreadsPool* Sender, TWorkItem* WorkItem, TProcessorThread* aThread);
  // The completions, called by the pool on its worker thread; they hand the work to the
  // user-interface thread without waiting.
  void TxtImportQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind);
  void TxtExtractQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind);
  void ExcelQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind);
  void ClipboardQueueEmpty(TThreadsPool* Sender, TEmptyKind EmptyKind);

  // The progress animation of an import (100 ms).
  ui::VclTimer* Timer1 = nullptr;
  // The file dialog of the imports: its filter (as the old class library wrote it), the file it
  // chose, and the step that runs it (true with the chosen path on OK; tests replace it).
  QString OpenDialog1Filter;
  QString OpenDialog1FileName;
  std::function<bool(QString*)> OpenDialog1Execute;
  // How long the clipboard's owner has to answer each step of a read (ms).
  int ClipboardWaitMs = 5000;
  // The running import's pool and lock; empty while no import runs.
  std::unique_ptr<TThreadsPool> ImportPool;
  std::unique_ptr<TCriticalSection> ImportLock;
  bool ImportRunning() const { return ImportPool != nullptr; }

 private:
  void StartImportRun(int source);
  void RunImportWorker(int source, const std::string& argument);
  void PostImportCompletion(TThreadsPool* pool);
  // Runs STEP on the user-interface thread and waits for it (worker thread).
  void OnUiThread(const std::function<void()>& step);
  std::shared_ptr<struct ImportBridge> importBridge_;  // the running import, shared with its worker
  void CompleteImport(std::shared_ptr<ImportBridge> run);

 public:
