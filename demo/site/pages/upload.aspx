<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>资源共享</title>
<style>
/* Fits the share window (about 377 x 263 above its progress bar). */
html,body{margin:0}
body{font:14px/1.6 "WenQuanYi Zen Hei","Noto Sans CJK SC",sans-serif;color:#3b4252;background:#f4faff;padding:10px 14px}
h1{margin:0 0 6px;font-size:17px;color:#2f6fb0}
label{display:block;margin-top:6px}
input[type=text]{width:100%;box-sizing:border-box;font:inherit;padding:2px 6px}
.row{margin-top:10px}
button{font:inherit;padding:3px 20px;border:0;border-radius:12px;background:#3d8bfd;color:#fff;cursor:pointer}
#missing{display:none;color:#d6336c}
.pick{display:inline-block;margin:0;padding:2px 14px;border:1px solid #3d8bfd;border-radius:12px;color:#3d8bfd;background:#fff;cursor:pointer}
#file{position:absolute;left:-9999px}
#chosen{color:#5a6a7f}
</style>
</head>
<body>
<h1>把好的学习资源分享给大家</h1>
<form method="post" action="/upload.aspx" enctype="multipart/form-data">
<label>资源名称 <input type="text" name="title" maxlength="60" placeholder="例如：小兔子乖乖"></label>
<div class="row">
<!-- The browser's own file button speaks its own language; this one speaks ours. -->
<label class="pick" for="file">选择文件…</label> <span id="chosen">还没有选择文件</span>
<input type="file" id="file" name="file">
</div>
<p id="missing">请先选择一个文件。</p>
<div class="row"><button type="submit">上传</button></div>
</form>
<script>
document.getElementById("file").onchange = function () {
  var f = this.files && this.files[0];
  document.getElementById("chosen").textContent = f ? f.name : "还没有选择文件";
};
if (location.search.indexOf("empty=1") >= 0) document.getElementById("missing").style.display = "block";
</script>
</body>
</html>
