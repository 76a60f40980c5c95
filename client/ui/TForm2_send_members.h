// Members of TForm2 for SMS and MMS sending, included inside the class body.
// (No include guard: it is part of the class declaration.)
  void BuildSendControls();
