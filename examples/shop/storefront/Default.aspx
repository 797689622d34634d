<%@ Page Title="Storefront" Language="C#" AutoEventWireup="true" CodeBehind="Default.aspx.cs" Inherits="Shop.Storefront._Default" %>
<h1>Storefront</h1>
